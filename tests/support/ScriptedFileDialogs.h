#pragma once

// Records every open, save and folder panel asked for while it lives and
// answers each with the next scripted choice (nothing, as if cancelled, once
// the script runs out). No dialog is shown, so no test waits on one. Installs
// itself as the application's dialogs and restores the previous ones when it
// goes away.

#include "app/services/FileDialogs.h"

#include <deque>
#include <vector>

class ScriptedFileDialogs final : public FileDialogs {
public:
    explicit ScriptedFileDialogs(std::deque<std::optional<QString>> answers = {})
        : answers_(std::move(answers))
        , previous_(FileDialogs::installed())
    {
        FileDialogs::install(this);
    }
    ~ScriptedFileDialogs() override { FileDialogs::install(previous_); }
    ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
    ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

    std::optional<QString> run(const FileDialogRequest& request) override
    {
        requests.push_back(request);
        if (answers_.empty())
            return std::nullopt;
        const std::optional<QString> answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    std::vector<FileDialogRequest> requests;

private:
    std::deque<std::optional<QString>> answers_;
    FileDialogs* previous_;
};
