/*
 * Pins down the JSON form of bridge commands and responses and the reading of the bridge's paths
 * from the environment. Valid values are decoded, compared field by field and encoded again, while
 * tables of bad input must be refused as a whole. Optional fields that are unset are left out when
 * writing, and null reads as unset.
 */
#include "PlivarAutomationSupport/UITestBridgeCommandEnvelope.hpp"
#include "PlivarAutomationSupport/UITestBridgeConfiguration.hpp"
#include "PlivarAutomationSupport/UITestBridgeResponseEnvelope.hpp"

#include "Plivar/Models/EnumRoundTrip.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

TEST(UITestBridgeCommandType, RawValuesAreTheNamesExactly)
{
    test_support::expectEnumRoundTrips<UITestBridgeCommandType>();
    // A deliberate count: adding or removing a command type has to change this number too.
    EXPECT_EQ(EnumStrings<UITestBridgeCommandType>::entries.size(), 9u);
    // Parsing neither folds case nor trims, and it does not accept a hyphenated spelling.
    for (const char* text : { "Snapshot", "applytextcolor", "choose-option", " click", "" })
        EXPECT_FALSE(parseEnum<UITestBridgeCommandType>(text)) << '"' << text << '"';
}

TEST(UITestBridgeCommandEnvelope, DecodesCommands)
{
    EXPECT_EQ(decodeJsonText<UITestBridgeCommandEnvelope>(R"({"id":"c1","type":"snapshot"})"),
        (UITestBridgeCommandEnvelope { .id = "c1", .type = UITestBridgeCommandType::snapshot }));

    const auto command = decodeJsonText<UITestBridgeCommandEnvelope>(R"({"id":"c2","type":"chooseOption",
        "labels":["Status"],"optionLabels":["Done","Closed"],"timeoutSeconds":2.5,"settlePreview":true,
        "path":"/tasks","value":"text-red-500","email":null,"password":"pw","note":"ignored"})");
    // The values are positional, so they depend on the order of the struct's members; reordering
    // those breaks this test. The null email becomes an empty optional and the unknown "note" is
    // ignored.
    EXPECT_EQ(command,
        (UITestBridgeCommandEnvelope { "c2", UITestBridgeCommandType::chooseOption, "/tasks", std::vector<std::string> { "Status" },
            "text-red-500", std::vector<std::string> { "Done", "Closed" }, std::nullopt, "pw", true, 2.5 }));
    EXPECT_EQ(decodeJson<UITestBridgeCommandEnvelope>(encodeJson(command)), command);
    EXPECT_EQ(encodeJson(UITestBridgeCommandEnvelope { .id = "c1", .type = UITestBridgeCommandType::login }),
        Json::parse(R"({"id":"c1","type":"login"})"));
}

// One bad field is enough to refuse the command; it is not dropped while the rest is kept. Even a
// single number among the labels does this, and a null type is no better than a missing one.
TEST(UITestBridgeCommandEnvelope, RejectsWholeCommands)
{
    const char* rejected[] = {
        R"({"type":"snapshot"})",
        R"({"id":"c","type":null})",
        R"({"id":7,"type":"snapshot"})",
        R"({"id":"c","type":"Snapshot"})",
        R"({"id":"c","type":"dance"})",
        R"({"id":"c","type":"click","labels":"Save"})",
        R"({"id":"c","type":"click","labels":["Save",3]})",
        R"({"id":"c","type":"click","settlePreview":"yes"})",
        R"({"id":"c","type":"navigate","timeoutSeconds":"5"})",
        R"({"id":"c","type":"navigate","timeoutSeconds":true})",
        R"({"id":"c","type":"setText","value":1})",
    };
    for (const char* text : rejected)
        EXPECT_THROW(decodeJsonText<UITestBridgeCommandEnvelope>(text), DecodingError) << text;
}

TEST(UITestBridgeResponseEnvelope, WritesOnlyTheKeysThatAreSet)
{
    // Compares the text itself, so spacing and key order count here, unlike in the comparisons of
    // parsed JSON.
    EXPECT_EQ(encodeJson(UITestBridgeResponseEnvelope { "c1", true }).dump(), R"({"id":"c1","ok":true})");

    UITestCanvasPageSnapshot snapshot;
    snapshot.pathname = "/tasks";
    const UITestBridgeResponseEnvelope failed { "c2", false, "No element matched", "Save", snapshot };
    // The snapshot had only its pathname set, yet its three flags are written as false. Its unset
    // texts are left out.
    EXPECT_EQ(encodeJson(failed),
        Json::parse(R"({"id":"c2","ok":false,"error":"No element matched","matchedLabel":"Save",
            "snapshot":{"pathname":"/tasks","hasEmailInput":false,"hasPasswordInput":false,"hasLoginSubmit":false}})"));
    EXPECT_EQ(decodeJson<UITestBridgeResponseEnvelope>(encodeJson(failed)), failed);

    // The third case shows that a fault inside the nested snapshot, here the missing flags,
    // refuses the whole response.
    const char* rejected[] = {
        R"({"ok":true})",
        R"({"id":"c","ok":"true"})",
        R"({"id":"c","ok":true,"snapshot":{"pathname":"/"}})",
        R"({"id":"c","ok":true,"error":false})",
    };
    for (const char* text : rejected)
        EXPECT_THROW(decodeJsonText<UITestBridgeResponseEnvelope>(text), DecodingError) << text;
}

TEST(UITestBridgeConfiguration, NeedsBothTrimmedPaths)
{
    // Spaces, tabs and newlines around a path are removed. A relative path stays relative.
    EXPECT_EQ(UITestBridgeConfiguration::fromEnvironment(
                  { { "PLIVAR_UI_TEST_BRIDGE_REQUEST", "  /tmp/req.json \n" }, { "PLIVAR_UI_TEST_BRIDGE_RESPONSE", "\tbridge/resp.json\n" } }),
        (UITestBridgeConfiguration { "/tmp/req.json", "bridge/resp.json" }));

    // A variable that is blank after trimming counts as missing, and one path without the other
    // gives no configuration.
    const Environment incomplete[] = {
        {},
        { { "PLIVAR_UI_TEST_BRIDGE_REQUEST", "/tmp/req.json" } },
        { { "PLIVAR_UI_TEST_BRIDGE_RESPONSE", "/tmp/resp.json" } },
        { { "PLIVAR_UI_TEST_BRIDGE_REQUEST", " \n" }, { "PLIVAR_UI_TEST_BRIDGE_RESPONSE", "/tmp/resp.json" } },
        { { "PLIVAR_UI_TEST_BRIDGE_REQUEST", "/tmp/req.json" }, { "PLIVAR_UI_TEST_BRIDGE_RESPONSE", "" } },
    };
    for (const auto& environment : incomplete)
        EXPECT_FALSE(UITestBridgeConfiguration::fromEnvironment(environment));
}

} // namespace
} // namespace plivar
