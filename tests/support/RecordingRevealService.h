#pragma once

// Records every file shown and folder opened while it lives, in order, and
// shows nothing. Installs itself as the application's file-manager service and
// restores the previous one when it goes away.

#include "app/services/RevealService.h"

#include <QString>

#include <vector>

class RecordingRevealService final : public RevealService {
public:
    struct Request {
        enum class Kind { showFile, openFolder };
        Kind kind;
        QString path;
        bool operator==(const Request&) const = default;
    };

    RecordingRevealService()
        : previous_(RevealService::installed())
    {
        RevealService::install(this);
    }
    ~RecordingRevealService() override { RevealService::install(previous_); }
    RecordingRevealService(const RecordingRevealService&) = delete;
    RecordingRevealService& operator=(const RecordingRevealService&) = delete;

    void showFile(const QString& path) override { requests.push_back({ Request::Kind::showFile, path }); }
    void openFolder(const QString& path) override { requests.push_back({ Request::Kind::openFolder, path }); }

    std::vector<Request> requests;

private:
    RevealService* previous_;
};
