#pragma once

// Records every alert shown while it lives and answers each with a scripted
// button index (−1, no answer, once the script runs out). Installs itself as the
// application's presenter and restores the previous one when it goes away.

#include "core/AlertPresenter.h"

#include <deque>
#include <vector>

class RecordingAlertPresenter final : public AlertPresenter {
public:
    explicit RecordingAlertPresenter(std::deque<int> answers = {})
        : answers_(std::move(answers))
        , previous_(AlertPresenter::installed())
    {
        AlertPresenter::install(this);
    }
    ~RecordingAlertPresenter() override { AlertPresenter::install(previous_); }
    RecordingAlertPresenter(const RecordingAlertPresenter&) = delete;
    RecordingAlertPresenter& operator=(const RecordingAlertPresenter&) = delete;

    int runModal(const Alert& alert) override
    {
        alerts.push_back(alert);
        if (answers_.empty())
            return -1;
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    std::vector<Alert> alerts;

private:
    std::deque<int> answers_;
    AlertPresenter* previous_;
};
