// Test entry point: gives the process private HOME, XDG and runtime folders
// before anything reads them, then runs GoogleTest under a Qt application.

#include <gtest/gtest.h>

#include <QtGlobal>
#ifdef TIDEWHELK_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::filesystem::path makePrivateHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tidewhelk-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    const std::filesystem::path root(pattern);
    for (const char* folder : { "home", "config", "data", "cache", "runtime" })
        std::filesystem::create_directories(root / folder);
    chmod((root / "runtime").c_str(), 0700);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    if (!std::getenv("TIDEWHELK_KEEP_RUNTIME_DIR"))
        setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    // Nothing in a test process checks for updates by itself.
    setenv("TIDEWHELK_TEST_ENVIRONMENT", "1", 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return root;
}

} // namespace

int main(int argc, char** argv)
{
    // A test program is never a plug-in helper: a check started by code under
    // test (which runs its own executable as the helper) ends here at once
    // instead of running every test again.
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--scan-vst3" || argument == "--host-matrix")
            return 3;
    }
    const std::filesystem::path root = makePrivateHome();
    int result = 0;
    {
#ifdef TIDEWHELK_TEST_GUI
        QApplication application(argc, argv);
#else
        QCoreApplication application(argc, argv);
#endif
        QCoreApplication::setOrganizationName(QStringLiteral("kelpworks"));
        QCoreApplication::setApplicationName(QStringLiteral("Tidewhelk"));
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}
