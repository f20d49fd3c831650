/*
 * Checks the JavaScript text that the CanvasCommand factories produce. One table pairs commands
 * with the exact script expected; one test compares the texts, and a second reads the same table
 * to show that the variant's alternatives all have a row, so a new command fails until it gets
 * one. The remaining tests send quotes, backslashes and line breaks through stringLiteral,
 * directly and by way of the factories. The scripts are assembled as source text, so a single
 * character left unescaped would change what the page runs.
 */
#include "Plivar/Canvas/CanvasCommand.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plivar {
namespace {

// The command is stored unrendered, so script() runs inside the test that compares it; name serves
// only to label a failing row.
struct ScriptCase {
    const char* name;
    CanvasCommand command;
    std::string script;
};

// Rebuilt on each call and returned by value, so the two tests that walk it share no state. A row
// counts for both: it checks a script and marks its variant alternative as covered.
std::vector<ScriptCase> scriptCases()
{
    using C = CanvasCommand;
    // Rows that differ only in an argument fix how absence is written. An empty string is still an
    // argument, so getDomTree("") gives getDomTree('') while getDomTree() gives empty parentheses.
    // insertElement("div", "dom-3") writes null and undefined for its absent third and fourth
    // arguments, yet drops the absent fifth. The expected texts are escaped for JavaScript and
    // then for C++, so \\' in a row is \' in the script.
    return {
        {"prefetchRoutes", C::prefetchRoutes({"/", "/about"}), "window.__plivar?.prefetchRoutes(['/', '/about'])"},
        {"prefetchRoutesEmpty", C::prefetchRoutes({}), "window.__plivar?.prefetchRoutes([])"},
        {"warmRoutes", C::warmRoutes({"/blog/[slug]"}), "window.__plivar?.warmRoutes(['/blog/[slug]'])"},
        {"warmRoutesEmpty", C::warmRoutes({}), "window.__plivar?.warmRoutes([])"},
        {"awaitPageUpdate", C::awaitPageUpdate(1500, 2500), "window.__plivar?.awaitPageUpdate(1500, 2500)"},
        {"keysHandedOver", C::keysHandedOver(42), "window.__plivar?.keysHandedOver(42)"},
        {"releaseSavedDeletes", C::releaseSavedDeletes(), "window.__plivar?.releaseSavedDeletes()"},
        {"releaseSavedClassNames", C::releaseSavedClassNames(), "window.__plivar?.releaseSavedClassNames()"},
        {"followSavedClassNames", C::followSavedClassNames(), "window.__plivar?.followSavedClassNames()"},
        {"selectElement", C::selectElement("dom-7"), "window.__plivar?.selectElement('dom-7')"},
        {"deselect", C::deselect(), "window.__plivar?.deselect()"},
        {"scrollToElement", C::scrollToElement("dom-a"), "window.__plivar?.scrollToElement('dom-a')"},
        {"getDomTreeWithTrace", C::getDomTree("move-abc"), "window.__plivar?.getDomTree('move-abc')"},
        {"getDomTreeEmptyTrace", C::getDomTree(""), "window.__plivar?.getDomTree('')"},
        {"getDomTreeWithout", C::getDomTree(), "window.__plivar?.getDomTree()"},
        {"setModeInteractive", C::setMode(true), "window.__plivar?.setMode('interactive')"},
        {"setModeEdit", C::setMode(false), "window.__plivar?.setMode('edit')"},
        {"setClassName", C::setClassName("dom-3", "p-4 text-red-500"),
            "window.__plivar?.setClassName('dom-3', 'p-4 text-red-500')"},
        {"applyProvisionalStyles", C::applyProvisionalStyles(".a{content:'x'}\n"),
            "window.__plivar?.applyProvisionalStyles('.a{content:\\'x\\'}\\n')"},
        {"previewStyle", C::previewStyle("dom-3", "color", "oklch(0.5 0.1 20 / 50%)"),
            "window.__plivar?.previewStyle('dom-3', 'color', 'oklch(0.5 0.1 20 / 50%)')"},
        {"previewStyleEnd", C::previewStyle("dom-3", "color", ""), "window.__plivar?.previewStyle('dom-3', 'color', '')"},
        {"clearStylePreviews", C::clearStylePreviews(), "window.__plivar?.clearStylePreviews()"},
        {"beginTextEditing", C::beginTextEditing("dom-3", "Hello"),
            "window.__plivar?.beginTextEditing('dom-3', 'Hello')"},
        {"deleteElement", C::deleteElement("dom-9"), "window.__plivar?.deleteElement('dom-9')"},
        {"insertElementAtEnd", C::insertElement("div", "dom-3"),
            "window.__plivar?.insertElement('div', 'dom-3', null, undefined)"},
        {"insertElementFull", C::insertElement("section", "dom-3", "dom-4", "flex gap-2"),
            "window.__plivar?.insertElement('section', 'dom-3', 'dom-4', 'flex gap-2')"},
        {"insertElementWithRequest", C::insertElement("div", "dom-3", std::nullopt, std::nullopt, "insert-1"),
            "window.__plivar?.insertElement('div', 'dom-3', null, undefined, 'insert-1')"},
        {"removeInsertedPlaceholdersOfRequest", C::removeInsertedPlaceholders("insert-1"),
            "window.__plivar?.removeInsertedPlaceholders('insert-1')"},
        {"removeInsertedPlaceholdersAll", C::removeInsertedPlaceholders(),
            "window.__plivar?.removeInsertedPlaceholders()"},
        {"startOptimisticMoveBefore", C::startOptimisticMove("dom-1", "dom-2", "dom-5", "move-x"),
            "window.__plivar?.startOptimisticMove('dom-1', 'dom-2', 'dom-5', 'move-x')"},
        {"startOptimisticMoveAtEnd", C::startOptimisticMove("dom-1", "dom-2", std::nullopt, "move-x"),
            "window.__plivar?.startOptimisticMove('dom-1', 'dom-2', null, 'move-x')"},
        {"copyElement", C::copyElement("dom-2"), "window.__plivar?.copyElement('dom-2')"},
        {"className", C::className("dom-2"), "window.__plivar?.className('dom-2')"},
        {"clearUndoHistory", C::clearUndoHistory(), "window.__plivar?.clearUndoHistory()"},
        {"cancelTextEditing", C::cancelTextEditing(), "window.__plivar?.cancelTextEditing()"},
        {"abortOptimisticMove", C::abortOptimisticMove(), "window.__plivar?.abortOptimisticMove()"},
        {"abortOptimisticMove, one move", C::abortOptimisticMove("move-1"), "window.__plivar?.abortOptimisticMove('move-1')"},
        {"undo", C::undo(), "window.__plivar?.undo()"},
        {"redo", C::redo(), "window.__plivar?.redo()"},
    };
}

TEST(CanvasCommandTests, EveryCommandRendersItsScript)
{
    for (const auto& testCase : scriptCases())
        EXPECT_EQ(testCase.command.script(), testCase.script) << testCase.name;
}

// Coverage is read from the variant index of the command itself, not from the row's name, so
// several rows of one command fill the same flag and a misnamed row cannot hide a gap.
TEST(CanvasCommandTests, TableCoversEveryCase)
{
    // The size comes from the variant type at compile time: adding an alternative adds a false
    // flag, which fails below until a row sets it.
    std::vector<bool> seen(std::variant_size_v<CanvasCommand::Case>, false);
    for (const auto& testCase : scriptCases())
        seen[testCase.command.value().index()] = true;
    for (std::size_t index = 0; index < seen.size(); ++index)
        EXPECT_TRUE(seen[index]) << "no script case for variant alternative " << index;
}

TEST(CanvasCommandTests, StringLiteralQuotesOnlyWhatItMust)
{
    // UTF-8 bytes of U+2028; the next constant is U+2029. They stay apart from the letters around
    // them because a hex escape takes in all hex digits that follow, so "\xA8b" would be read as
    // one over-long escape.
    const std::string lineSeparator = "\xE2\x80\xA8";
    const std::string paragraphSeparator = "\xE2\x80\xA9";
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"empty", "", "''"},
        {"plain", "dom-7", "'dom-7'"},
        {"apostrophe", "content-['x']", "'content-[\\'x\\']'"},
        // The backslash is doubled first, so "\n" typed by a user stays a backslash and an n.
        {"backslashN", "a\\nb", "'a\\\\nb'"},
        {"backslashBeforeApostrophe", "\\'", "'\\\\\\''"},
        {"lineFeed", "a\nb", "'a\\nb'"},
        {"carriageReturn", "a\r\nb", "'a\\r\\nb'"},
        {"lineSeparator", "a" + lineSeparator + "b", "'a\\u2028b'"},
        {"paragraphSeparator", "a" + paragraphSeparator + "b", "'a\\u2029b'"},
        {"otherCharactersPass", "tab\t\"quote\" \xC3\xA9\xE2\x82\xAC \x01", "'tab\t\"quote\" \xC3\xA9\xE2\x82\xAC \x01'"},
        // Other characters sharing the separators' lead bytes are untouched.
        {"nearSeparators", "\xE2\x80\xA6\xE2\x80\xAA", "'\xE2\x80\xA6\xE2\x80\xAA'"},
        {"truncatedLeadBytes", "\xE2\x80", "'\xE2\x80'"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(CanvasCommand::stringLiteral(testCase.input), testCase.expected) << testCase.name;
}

TEST(CanvasCommandTests, HostileTextStaysInsideOneLiteralOnOneLine)
{
    // The input closes a literal and a call, adds a statement and opens a new pair. It ends in a
    // backslash, which, left single, would escape the closing quote of the generated literal.
    const std::string hostile = "x'); window.evil = 1; ('\n\r\xE2\x80\xA8\xE2\x80\xA9\\";
    const std::string script = CanvasCommand::setClassName("dom-1", hostile).script();
    // These four searches name the character that got through, which a mismatch of the whole text
    // below would leave to the reader.
    EXPECT_EQ(script.find('\n'), std::string::npos);
    EXPECT_EQ(script.find('\r'), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA9"), std::string::npos);
    EXPECT_EQ(script,
        "window.__plivar?.setClassName('dom-1', 'x\\'); window.evil = 1; (\\'\\n\\r\\u2028\\u2029\\\\')");
}

// Covers the paths by which text enters a script: list elements, required and optional arguments,
// and longer text. A factory that pasted one of its arguments in raw would pass the table above,
// where most values hold nothing to escape.
TEST(CanvasCommandTests, ArgumentsOfEveryKindAreQuoted)
{
    EXPECT_EQ(CanvasCommand::prefetchRoutes({"/it's"}).script(), "window.__plivar?.prefetchRoutes(['/it\\'s'])");
    EXPECT_EQ(CanvasCommand::insertElement("div", "dom-'1", "dom-'2", "a'b", "r'1").script(),
        "window.__plivar?.insertElement('div', 'dom-\\'1', 'dom-\\'2', 'a\\'b', 'r\\'1')");
    EXPECT_EQ(CanvasCommand::beginTextEditing("dom-1", "line one\nline two").script(),
        "window.__plivar?.beginTextEditing('dom-1', 'line one\\nline two')");
    EXPECT_EQ(CanvasCommand::startOptimisticMove("d'1", "d'2", "d'3", "m'1").script(),
        "window.__plivar?.startOptimisticMove('d\\'1', 'd\\'2', 'd\\'3', 'm\\'1')");
}

} // namespace
} // namespace plivar
