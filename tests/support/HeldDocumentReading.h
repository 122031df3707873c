#pragma once

// Holds the thread that reads documents until release() (or the end of its
// scope): a document opened meanwhile is certainly still being read, however
// fast the machine, so that a test can choose commands during the read.

#include "app/project/ProjectController.h"

#include <QThreadPool>

#include <future>

class HeldDocumentReading {
public:
    HeldDocumentReading()
    {
        ProjectController::readingThread().start([gate = gate_.get_future().share()] { gate.wait(); });
    }
    ~HeldDocumentReading() { release(); }
    HeldDocumentReading(const HeldDocumentReading&) = delete;
    HeldDocumentReading& operator=(const HeldDocumentReading&) = delete;

    void release()
    {
        if (!released_)
            gate_.set_value();
        released_ = true;
    }

private:
    std::promise<void> gate_;
    bool released_ = false;
};
