#pragma once

// A FAT or exFAT file system made in an image file and mounted through FUSE,
// as a USB stick or an SD card would hold one: no hard links, no unnamed
// files, no rename that refuses to replace. The tools come from
// scripts/bootstrap; their paths from the test's compile definitions.
//
// Mounting needs root, /dev/fuse and, for exFAT, a free loop device. Where the
// machine denies one of them, skipReason() says which; a tool that is missing
// or fails otherwise is a failure().

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/vfs.h>
#include <unistd.h>

class FuseVolume {
public:
    enum class Kind { fat, exfat };

    // Makes the image and mounts it in `folder`, which must outlive the volume.
    FuseVolume(Kind kind, const QString& folder)
        : image_(QDir(folder).filePath(QStringLiteral("volume.img")))
        , mountPoint_(QDir(folder).filePath(QStringLiteral("volume")))
    {
        if (::geteuid() != 0) {
            skipReason_ = QStringLiteral("mounting a FUSE volume needs root");
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            skipReason_ = QStringLiteral("this machine has no /dev/fuse");
            return;
        }
        QFile image(image_);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(48 * 1024 * 1024) || !QDir().mkpath(mountPoint_)) {
            failure_ = QStringLiteral("the image or its mount point could not be made");
            return;
        }
        image.close();
        if (kind == Kind::fat) {
            if (!run(TIDEWHELK_MKFS_VFAT, { image_ }))
                return;
            if (!run(TIDEWHELK_FUSEFAT, { QStringLiteral("-o"), QStringLiteral("rw+"), image_, mountPoint_ }, true))
                return;
        } else {
            if (!run(TIDEWHELK_MKFS_EXFAT, { image_ }))
                return;
            QString output;
            if (!run(QStringLiteral("losetup"), { QStringLiteral("--find"), QStringLiteral("--show"), image_ }, true, &output))
                return;
            device_ = output.trimmed();
            if (!run(TIDEWHELK_MOUNT_EXFAT_FUSE, { device_, mountPoint_ }, true))
                return;
        }
        struct statfs status {};
        constexpr long fuseMagic = 0x65735546;
        if (::statfs(QFile::encodeName(mountPoint_).constData(), &status) != 0 || status.f_type != fuseMagic) {
            failure_ = QStringLiteral("%1 is not a FUSE mount after mounting").arg(mountPoint_);
            return;
        }
        mounted_ = true;
    }

    ~FuseVolume()
    {
        if (mounted_)
            run(QStringLiteral("umount"), { mountPoint_ });
        if (!device_.isEmpty())
            run(QStringLiteral("losetup"), { QStringLiteral("--detach"), device_ });
    }

    FuseVolume(const FuseVolume&) = delete;
    FuseVolume& operator=(const FuseVolume&) = delete;

    bool mounted() const { return mounted_; }
    const QString& mountPoint() const { return mountPoint_; }
    // Why the machine does not allow the mount (the test skips); empty when it does.
    const QString& skipReason() const { return skipReason_; }
    // What went wrong otherwise (the test fails); empty when nothing did.
    const QString& failure() const { return failure_; }

    static const char* name(Kind kind) { return kind == Kind::fat ? "FAT" : "exFAT"; }

private:
    // Runs a tool to its end. A refusal by the machine (the step a sandbox may
    // deny) is a skip when `deniable`, anything else a failure.
    bool run(const QString& program, const QStringList& arguments, bool deniable = false, QString* output = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForStarted(-1)) {
            failure_ = QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
            return false;
        }
        process.waitForFinished(-1);
        if (output)
            *output = QString::fromLocal8Bit(process.readAllStandardOutput());
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return true;
        const QString reason = QStringLiteral("%1 %2 failed: %3")
                                   .arg(program, arguments.join(QLatin1Char(' ')),
                                       QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        (deniable ? skipReason_ : failure_) = reason;
        return false;
    }

    QString image_;
    QString mountPoint_;
    QString device_;
    bool mounted_ = false;
    QString skipReason_;
    QString failure_;
};
