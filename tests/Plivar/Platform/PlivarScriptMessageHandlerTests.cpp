/*
 * Evaluates JavaScript expressions in a bare JavaScriptCore context and checks which of the
 * resulting values the script message handler passes on as decoded messages. Each call to post
 * builds its own handler, context and value, so one expression cannot affect the next. The first
 * test posts a full selection and then a table of values that must be dropped, while the second
 * hands JSON text straight to the static decode.
 */
#include "Plivar/Platform/PlivarScriptMessageHandler.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace plivar {
namespace {

struct ContextUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Posts `expression`'s value as the page would and returns what got through.
std::vector<BridgeMessage> post(const char* expression)
{
    std::vector<BridgeMessage> received;
    const PlivarScriptMessageHandler handler([&](const BridgeMessage& message) { received.push_back(message); });
    // Declared before the value, so that the value is released first and the context last. The -1
    // below says that the expression is null-terminated.
    std::unique_ptr<JSCContext, ContextUnref> context(jsc_context_new());
    std::unique_ptr<JSCValue, ContextUnref> value(jsc_context_evaluate(context.get(), expression, -1));
    handler.receive(value.get());
    return received;
}

TEST(PlivarScriptMessageHandler, PassesObjectsThatDecodeAndDropsEverythingElse)
{
    // The outer parentheses make JavaScript read the braces as an object literal instead of a
    // block.
    const auto selected = post("({ type: 'elementSelected', domId: 'dom-2', oid: 'item-1', tagName: 'List Item', "
                               "rect: { x: 1, y: 2, width: 160, height: 64 }, className: null, component: 'Card' })");
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].type, "elementSelected");
    EXPECT_EQ(selected[0].domId, "dom-2");
    EXPECT_EQ(selected[0].className, std::nullopt);
    EXPECT_EQ(selected[0].rect, (ElementRect { 1, 2, 160, 64 }));

    const char* dropped[] = {
        "[{ type: 'elementSelected' }]",      // an array
        "'elementSelected'",                  // a string
        "42",
        "null",
        "undefined",
        "(function () {})",
        "({ domId: 'dom-1' })",                // no type
        "({ type: 7 })",                       // type of the wrong kind
        "({ type: 'domTree', tree: 'nope' })", // a listed key of the wrong kind
    };
    for (const char* expression : dropped)
        EXPECT_TRUE(post(expression).empty()) << expression;
}

TEST(PlivarScriptMessageHandler, DecodesJSONText)
{
    EXPECT_TRUE(PlivarScriptMessageHandler::decode(R"({"type":"elementDeselected"})"));
    EXPECT_FALSE(PlivarScriptMessageHandler::decode("not json"));
    EXPECT_FALSE(PlivarScriptMessageHandler::decode(R"(["elementDeselected"])"));
}

} // namespace
} // namespace plivar
