#pragma once

// A folder that a death test's child writes into and the test then reads. The
// child is a fresh copy of the test program with private folders of its own, so
// the folder's path reaches it through the environment, which it inherits.

#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>

class DeathTestFolder {
public:
    // `name` tells the folders of different tests apart.
    explicit DeathTestFolder(const std::string& name)
        : variable_("TIDEWHELK_DEATH_TEST_FOLDER_" + name)
    {
        if (const char* inherited = std::getenv(variable_.c_str())) {
            path_ = QString::fromLocal8Bit(inherited);
            return;
        }
        owned_ = std::make_unique<QTemporaryDir>();
        path_ = owned_->path();
        setenv(variable_.c_str(), path_.toLocal8Bit().constData(), 1);
    }
    ~DeathTestFolder()
    {
        if (owned_)
            unsetenv(variable_.c_str());
    }
    DeathTestFolder(const DeathTestFolder&) = delete;
    DeathTestFolder& operator=(const DeathTestFolder&) = delete;

    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + QStringLiteral("/") + name; }

private:
    std::string variable_;
    std::unique_ptr<QTemporaryDir> owned_;
    QString path_;
};
