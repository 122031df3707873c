#pragma once

#include <stdexcept>
#include <string>

// A failure of the audio file service (libsndfile) or of our checks on what it
// read, with the service's own message. `status` is libsndfile's error number
// when it reported the failure, else 0.
class AudioFileError : public std::runtime_error {
public:
    enum class Kind {
        cannotOpen, // the file could not be opened or recognised
        corruptFile, // its header describes audio no buffer is made for
        cannotRead, // reading its samples failed
        cannotWrite, // writing a file failed
    };

    AudioFileError(Kind kind, const std::string& message, int status = 0)
        : std::runtime_error(message)
        , kind_(kind)
        , status_(status)
    {
    }

    Kind kind() const { return kind_; }
    int status() const { return status_; }

private:
    Kind kind_;
    int status_;
};
