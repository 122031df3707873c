#pragma once

// Records every alert shown while it lives and answers each with a scripted
// button index (−1, no answer, once the script runs out). An alert with a
// check box leaves it in the next scripted state, or as it started once those
// run out. Installs itself as the application's presenter and restores the
// previous one when it goes away.

#include "core/AlertPresenter.h"

#include <deque>
#include <vector>

class RecordingAlertPresenter final : public AlertPresenter {
public:
    explicit RecordingAlertPresenter(std::deque<int> answers = {}, std::deque<bool> checkBoxStates = {})
        : answers_(std::move(answers))
        , checkBoxStates_(std::move(checkBoxStates))
        , previous_(AlertPresenter::installed())
    {
        AlertPresenter::install(this);
    }
    ~RecordingAlertPresenter() override { AlertPresenter::install(previous_); }
    RecordingAlertPresenter(const RecordingAlertPresenter&) = delete;
    RecordingAlertPresenter& operator=(const RecordingAlertPresenter&) = delete;

    AlertAnswer runModal(const Alert& alert) override
    {
        alerts.push_back(alert);
        AlertAnswer answer;
        if (!answers_.empty()) {
            answer.button = answers_.front();
            answers_.pop_front();
        }
        if (alert.checkBox) {
            answer.isChecked = alert.checkBox->isChecked;
            if (!checkBoxStates_.empty()) {
                answer.isChecked = checkBoxStates_.front();
                checkBoxStates_.pop_front();
            }
        }
        return answer;
    }

    std::vector<Alert> alerts;

private:
    std::deque<int> answers_;
    std::deque<bool> checkBoxStates_;
    AlertPresenter* previous_;
};
