#include "Plivar/Theme/SymbolIcons.hpp"
#include "Fakes/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace plivar {
namespace {

TEST(SymbolIcons, EverySymbolMapsToOneSymbolicIcon)
{
    std::set<std::string_view> symbols;
    for (const auto& entry : symbolIconTable()) {
        EXPECT_TRUE(symbols.insert(entry.symbolName).second) << entry.symbolName << " occurs twice";
        EXPECT_TRUE(entry.iconName.ends_with("-symbolic")) << entry.iconName;
        EXPECT_EQ(symbolicIconName(entry.symbolName), entry.iconName);
    }
    EXPECT_EQ(symbolicIconName("no.such.symbol"), std::nullopt);
    EXPECT_EQ(symbolicIconName(""), std::nullopt);
}

// A misspelt icon name is no error to GTK: the widget just shows the
// "image missing" placeholder. So every icon the table names must be a file
// of the installed Adwaita theme. The theme keeps its symbolic icons under
// "symbolic/<context>/" since version 44 and under "scalable/<context>/"
// before; both are searched.
TEST(SymbolIcons, EveryIconExistsInTheInstalledAdwaitaTheme)
{
    namespace fs = std::filesystem;
    const fs::path theme = "/usr/share/icons/Adwaita";
    std::set<std::string> installed;
    bool searched = false;
    for (const char* layout : { "symbolic", "scalable" }) {
        std::error_code error;
        if (!fs::is_directory(theme / layout, error))
            continue;
        searched = true;
        for (const auto& file : fs::recursive_directory_iterator(theme / layout, error)) {
            if (file.path().extension() == ".svg")
                installed.insert(file.path().stem().string());
        }
    }
    if (!searched)
        GTEST_SKIP() << testing_support::missingEnvironment("no Adwaita icon theme installed under " + theme.string());

    for (const auto& entry : symbolIconTable())
        EXPECT_TRUE(installed.contains(std::string(entry.iconName)))
            << entry.iconName << " (for " << entry.symbolName << ") is not in " << theme;
}

} // namespace
} // namespace plivar
