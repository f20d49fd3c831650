// The application stylesheet applies to every widget of the application
// from start-up, so each of its rules has to stay with our own widgets.
#include <gmock/gmock.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string stylesheetSource()
{
    std::ifstream in(std::string(PLIVAR_SOURCE_DIR) + "/src/Plivar/Views/style.css", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string withoutComments(const std::string& css)
{
    return std::regex_replace(css, std::regex(R"(/\*[\s\S]*?\*/)"), "");
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// The selectors of every rule, one entry per comma-separated selector.
std::vector<std::string> selectors(const std::string& css)
{
    std::vector<std::string> found;
    std::size_t position = 0;
    while (true) {
        const auto open = css.find('{', position);
        if (open == std::string::npos)
            break;
        std::stringstream list(css.substr(position, open - position));
        std::string selector;
        while (std::getline(list, selector, ','))
            found.push_back(trimmed(selector));
        position = css.find('}', open);
        if (position == std::string::npos)
            break;
        ++position;
    }
    return found;
}

TEST(ApplicationStylesheet, EveryRuleAndNamedColourIsOurs)
{
    std::string css = withoutComments(stylesheetSource());
    ASSERT_FALSE(css.empty()) << "style.css not found";

    // Named colours are global to the display: ours carry our prefix.
    const std::regex definition(R"(@define-color\s+([A-Za-z0-9_-]+)[^;]*;)");
    for (std::sregex_iterator match(css.begin(), css.end(), definition), end; match != end; ++match)
        EXPECT_THAT((*match)[1].str(), testing::StartsWith("plivar_"));
    css = std::regex_replace(css, definition, "");

    const auto found = selectors(css);
    EXPECT_GT(found.size(), 10u);
    // A selector without one of our classes would restyle the theme's
    // widgets everywhere, the settings window and dialogs included.
    for (const auto& selector : found)
        EXPECT_THAT(selector, testing::HasSubstr(".plivar-")) << "unscoped selector: " << selector;
}

} // namespace
