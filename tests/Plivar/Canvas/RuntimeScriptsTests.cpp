/*
 * Holds the two scripts built into the program to the .js files they come from, so a stale
 * embedded copy fails the run. PLIVAR_SOURCE_DIR fixes where those files are read, so the source
 * tree must be there when the tests run.
 */
#include "Plivar/Canvas/RuntimeScripts.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace plivar {
namespace {

std::string readBytes(const std::string& relativePath) {
    // Binary mode, because a translated line ending would break the byte comparison.
    std::ifstream in(std::string(PLIVAR_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
    EXPECT_TRUE(in.good()) << relativePath;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RuntimeScriptsTests, EmbeddedScriptsEqualTheFilesOnDiskByteForByte) {
    const std::string runtimeOnDisk = readBytes("src/Plivar/Canvas/runtime/runtime.js");
    const std::string chromeOnDisk = readBytes("src/Plivar/Canvas/runtime/chrome.js");
    // An unreadable file comes back empty, so the test stops before comparing against nothing.
    ASSERT_FALSE(runtimeOnDisk.empty());
    ASSERT_FALSE(chromeOnDisk.empty());

    // Compare sizes first so a mismatch reports something readable instead of 60 KB.
    EXPECT_EQ(runtimeScript().size(), runtimeOnDisk.size());
    EXPECT_EQ(chromeScript().size(), chromeOnDisk.size());
    EXPECT_TRUE(runtimeScript() == runtimeOnDisk);
    EXPECT_TRUE(chromeScript() == chromeOnDisk);
}

TEST(RuntimeScriptsTests, ScriptsAreTheRuntimeAndTheChrome) {
    EXPECT_NE(runtimeScript().find("__plivar"), std::string_view::npos);
    EXPECT_NE(chromeScript().find("plivar-canvas-chrome"), std::string_view::npos);
}

} // namespace
} // namespace plivar
