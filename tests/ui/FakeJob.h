#pragma once

#include "ui/StoppableJob.h"

#include <QString>

namespace halvora::test {

// A job whose state the test sets; it counts the stop requests it gets.
class FakeJob : public ui::StoppableJob {
public:
    explicit FakeJob(const char* title) : title(QString::fromUtf8(title)) {}

    QString jobTitle() const override { return title; }
    bool running() const override { return isRunning; }
    void requestStop() override { ++stopRequests; }

    QString title;
    bool isRunning = true;
    int stopRequests = 0;
};

}  // namespace halvora::test
