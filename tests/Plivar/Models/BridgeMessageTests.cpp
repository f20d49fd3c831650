/*
 * Checks how BridgeMessage is read from JSON and written back: which keys are kept, dropped or
 * refused, and where an error says the fault lies. Most tests decode literal JSON text and compare
 * the result with a message built field by field, so an unexpected value in a compared field shows
 * up as well. Refused input goes through the shared expectRejected helper with the path expected
 * in the error. The later tests cover a message with all its fields set, encoded and decoded
 * again, and a tree nested too deeply.
 */
#include "Plivar/Models/BridgeMessage.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

#include <string>

namespace plivar {
namespace {

// Leaves every field but the type at its default, which makes it the expected result for a message
// that carries nothing else.
BridgeMessage messageOfType(std::string type)
{
    BridgeMessage message;
    message.type = std::move(type);
    return message;
}

TEST(BridgeMessage, TypeAloneDecodesWithEverythingElseAbsent)
{
    // Missing keys and explicit nulls must give equal messages, so later code cannot tell the two
    // apart.
    EXPECT_EQ(decodeJsonText<BridgeMessage>(R"({"type":"elementDeselected"})"), messageOfType("elementDeselected"));
    // Null means "no value" under every optional key.
    EXPECT_EQ(decodeJsonText<BridgeMessage>(R"({"type":"elementDeselected","domId":null,"oid":null,
        "rect":null,"tree":null,"clientTimestampMs":null,"pageURL":null,"pageError":null})"),
        messageOfType("elementDeselected"));
}

TEST(BridgeMessage, DecodesSelectionAndDropsUnlistedKeys)
{
    const auto selected = decodeJsonText<BridgeMessage>(R"json({"type":"elementSelected","domId":"dom-1a",
        "oid":"abc","tagName":"Container","component":"Hero","className":"p-4 flex",
        "computedBackgroundColor":"rgb(255, 255, 255)","computedTextColor":"oklch(0.2 0 0)",
        "rect":{"x":10,"y":20.5,"width":300,"height":48.25}})json");
    BridgeMessage expected = messageOfType("elementSelected");
    expected.domId = "dom-1a";
    expected.oid = "abc";
    expected.tagName = "Container";
    expected.className = "p-4 flex";
    expected.computedBackgroundColor = "rgb(255, 255, 255)";
    expected.computedTextColor = "oklch(0.2 0 0)";
    expected.rect = ElementRect { 10, 20.5, 300, 48.25 };
    EXPECT_EQ(selected, expected);
    // "component" is not a listed key, so it is neither an error nor kept for encoding.
    EXPECT_FALSE(encodeJson(selected).contains("component"));

    const auto hovered = decodeJsonText<BridgeMessage>(R"({"type":"elementHovered","domId":"dom-2",
        "oid":"x","tag":"Link","rect":{"x":0,"y":0,"width":1,"height":1}})");
    // The listed key is "tagName". A bare "tag" at the top level does not fill it, although the
    // nodes of a tree do use "tag".
    EXPECT_FALSE(hovered.tagName);
    EXPECT_FALSE(encodeJson(hovered).contains("tag"));
}

TEST(BridgeMessage, KeepsFractionalTimestamp)
{
    const auto message = decodeJsonText<BridgeMessage>(
        R"({"type":"navigationRendered","clientTimestampMs":1718000000123.625,"navigationID":"nav-3"})");
    // The fraction 0.625 is 5/8, and a double of this size still has room for steps of 1/4096, so
    // an exact comparison is sound. Rounding to whole milliseconds would fail here.
    EXPECT_EQ(message.clientTimestampMs, 1718000000123.625);
    EXPECT_EQ(message.navigationID, "nav-3");
}

TEST(BridgeMessage, DomTreeWithOneBadNestedValueIsDroppedWhole)
{
    // The text stops right before the value of "line" in the inner node, so the two decodes below
    // differ in that value alone.
    const std::string prefix = R"({"type":"domTree","pageURL":"http://localhost:3000/","tree":[
        {"domId":"dom-1","oid":"a","tag":"main","children":[
            {"domId":"dom-2","oid":"b","tag":"p","line":)";
    const std::string suffix = R"(,"children":[]}]}]})";

    // The string "12" is not accepted as a number, and the error is not confined to its node: no
    // message comes back with part of its tree.
    EXPECT_THROW(decodeJsonText<BridgeMessage>(prefix + R"("12")" + suffix), DecodingError);

    // The same tree with null in that place decodes, which shows that the string caused the
    // failure.
    const auto message = decodeJsonText<BridgeMessage>(prefix + "null" + suffix);
    ASSERT_TRUE(message.tree);
    ASSERT_EQ(message.tree->size(), 1u);
    ASSERT_EQ((*message.tree)[0].children.size(), 1u);
    EXPECT_FALSE((*message.tree)[0].children[0].line);
}

TEST(BridgeMessage, RejectsWrongTypesUnderListedKeys)
{
    // Each row has a name, the text and the expected path. The path reaches the innermost fault,
    // such as tree[0].children for a missing list, and is empty when the root is no object. A
    // Boolean does not count as a number, for a width or for a timestamp.
    const test_support::RejectedText cases[] = {
        { "empty object", R"({})", "type" },
        { "null type", R"({"type":null})", "type" },
        { "numeric type", R"({"type":3})", "type" },
        { "numeric domId", R"({"type":"elementSelected","domId":12})", "domId" },
        { "array oid", R"({"type":"elementSelected","oid":["a"]})", "oid" },
        { "rect without height", R"({"type":"elementSelected","rect":{"x":1,"y":2,"width":3}})", "rect.height" },
        { "rect width as string", R"({"type":"elementSelected","rect":{"x":1,"y":2,"width":"3","height":4}})", "rect.width" },
        { "rect width as Boolean", R"({"type":"elementSelected","rect":{"x":1,"y":2,"width":true,"height":4}})", "rect.width" },
        { "rect as array", R"({"type":"elementSelected","rect":[1,2,3,4]})", "rect" },
        { "tree as object", R"({"type":"domTree","tree":{}})", "tree" },
        { "tree node without children", R"({"type":"domTree","tree":[{"domId":"d","oid":"o","tag":"div"}]})", "tree[0].children" },
        { "null tree node", R"({"type":"domTree","tree":[null]})", "tree[0]" },
        { "timestamp as string", R"({"type":"navigationRendered","clientTimestampMs":"5"})", "clientTimestampMs" },
        { "timestamp as Boolean", R"({"type":"navigationRendered","clientTimestampMs":false})", "clientTimestampMs" },
        { "numeric actionType", R"({"type":"actionApplied","actionType":1})", "actionType" },
        { "string at the root", R"("elementDeselected")", "" },
    };
    for (const auto& rejected : cases)
        test_support::expectRejected<BridgeMessage>(rejected);
}

TEST(BridgeMessage, EveryFieldRoundTrips)
{
    DomTreeNode root;
    root.domId = "dom-1";
    root.oid = "r";
    root.tag = "body";
    // Designated initialisers must follow the order in which the fields are declared, so a new
    // field has to be added here at its own place.
    BridgeMessage message {
        .type = "actionApplied",
        .domId = "dom-5",
        .oid = "o5",
        .tagName = "Text",
        .rect = ElementRect { -4, 2.5, 0, 1e6 },
        .className = "text-sm",
        .computedBackgroundColor = "rgba(0, 0, 0, 0)",
        .computedTextColor = "rgb(1, 2, 3)",
        .tree = std::vector<DomTreeNode> { root },
        .targetParentDomId = "dom-2",
        .targetParentOid = "o2",
        .insertBeforeDomId = "dom-3",
        .insertBeforeOid = "o3",
        .actionType = "move",
        .newClassName = "text-lg",
        .oldText = "Old",
        .newText = "New \"quoted\"\n",
        .pageURL = "http://localhost:3000/a?b=1",
        .pageError = "TypeError: x is undefined",
        .navigationID = "nav-1",
        .traceId = "trace-9",
        .clientTimestampMs = 12.75,
    };
    const Json encoded = encodeJson(message);
    // One key for each of the 22 fields set above. A field that encoding forgets changes the count
    // even if decoding forgets it too.
    EXPECT_EQ(encoded.size(), 22u);
    EXPECT_EQ(decodeJson<BridgeMessage>(encoded), message);
    // Going through text as well tests the escaping of the quotes and the newline in newText.
    EXPECT_EQ(decodeJsonText<BridgeMessage>(encoded.dump()), message);

    // Fields without a value are left out and not written as null.
    EXPECT_EQ(encodeJson(messageOfType("elementDeselected")), Json::parse(R"({"type":"elementDeselected"})"));
}

TEST(BridgeMessage, TooDeepTreeFailsTheMessage)
{
    std::string tree;
    const int depth = 5000;
    // Each level opens an object and an array, so 5000 levels make about 10000 levels of JSON
    // nesting.
    for (int level = 0; level < depth; ++level)
        tree += R"({"domId":"d","oid":"o","tag":"div","children":[)";
    for (int level = 0; level < depth; ++level)
        tree += "]}";
    EXPECT_THROW(decodeJsonText<BridgeMessage>(R"({"type":"domTree","tree":[)" + tree + "]}"), DecodingError);
    // The same message with an empty tree decodes, so it is the depth that is refused.
    EXPECT_NO_THROW(decodeJsonText<BridgeMessage>(R"({"type":"domTree","tree":[]})"));
}

} // namespace
} // namespace plivar
