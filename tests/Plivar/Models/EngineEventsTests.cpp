/*
 * Checks the decoding of the engine's event payloads and of performance traces, along with some of
 * their encodings. The small events are tested on short texts, while the trace tests share one
 * sample document that is decoded whole or changed in one place per case. Required keys must be
 * present with the right JSON type, optional ones may be absent or null, and unknown keys are
 * skipped. A bad value deep inside a trace fails the whole trace and is reported by its path.
 */
#include "Plivar/Models/EngineEvents.hpp"
#include "Plivar/Models/PerfTraceEvent.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using test_support::expectRejected;
using test_support::expectRoundTrips;

TEST(EngineEvents, DecodesReadyAndErrorEvents)
{
    // The extra list has no matching field and must not disturb the two that do.
    const auto ready = decodeJsonText<EngineReadyEvent>(
        R"({"devServerUrl":"http://127.0.0.1:3000","enginePort":24242,"extra":[1]})");
    EXPECT_EQ(ready.devServerUrl, "http://127.0.0.1:3000");
    EXPECT_EQ(ready.enginePort, 24242);
    EXPECT_EQ(decodeJsonText<EngineErrorEvent>(R"({"message":"Dev server exited"})").message, "Dev server exited");
    EXPECT_EQ(decodeJsonText<FileConflictEvent>(R"({"file":"app/page.tsx"})").file, "app/page.tsx");

    // The port must be a whole JSON number. A lenient conversion would turn both 1.5 and true into
    // 1, and these rows keep that from happening unnoticed.
    const test_support::RejectedText cases[] = {
        { "ready without port", R"({"devServerUrl":"http://127.0.0.1:3000"})", "enginePort" },
        { "port as digits", R"({"devServerUrl":"u","enginePort":"24242"})", "enginePort" },
        { "port with a fraction", R"({"devServerUrl":"u","enginePort":1.5})", "enginePort" },
        { "port as a Boolean", R"({"devServerUrl":"u","enginePort":true})", "enginePort" },
        { "null url", R"({"devServerUrl":null,"enginePort":1})", "devServerUrl" },
    };
    for (const auto& rejected : cases)
        expectRejected<EngineReadyEvent>(rejected);
    expectRejected<EngineErrorEvent>({ "numeric message", R"({"message":5})", "message" });
    expectRejected<FileConflictEvent>({ "no file", "{}", "file" });
}

TEST(EngineEvents, FileChangedCarriesItsOptionalFields)
{
    const auto syntaxError = decodeJsonText<FileChangedEvent>(
        R"({"file":"app/page.tsx","action":"syntax-error","traceId":"t1","message":"Unexpected token","line":4,"col":12})");
    EXPECT_EQ(syntaxError.file, "app/page.tsx");
    EXPECT_EQ(syntaxError.action, "syntax-error");
    EXPECT_EQ(syntaxError.traceId, "t1");
    EXPECT_EQ(syntaxError.message, "Unexpected token");
    // Comparing an optional with a plain number also fails when the optional is empty, so no
    // separate presence check is needed.
    EXPECT_EQ(syntaxError.line, 4);
    EXPECT_EQ(syntaxError.col, 12);

    // Any action string is accepted; optional fields that are null read as none.
    const auto bare = decodeJsonText<FileChangedEvent>(R"({"file":"a.tsx","action":"renamed-by-tool","line":null})");
    EXPECT_EQ(bare.action, "renamed-by-tool");
    // The test is for presence, not content: an empty traceId or a line of 0 would count as set
    // and fail here.
    EXPECT_FALSE(bare.traceId || bare.message || bare.line || bare.col);
    // The null line of the input is not written back; the output has just the two required keys.
    EXPECT_EQ(encodeJson(bare), Json({ { "file", "a.tsx" }, { "action", "renamed-by-tool" } }));

    // Sends the fully filled event through encoding and back, then samples one number and one text
    // from the optional fields.
    const auto reencoded = decodeJson<FileChangedEvent>(encodeJson(syntaxError));
    EXPECT_EQ(reencoded.line, 4);
    EXPECT_EQ(reencoded.message, "Unexpected token");

    // The last three rows carry both required keys, so the optional value is the sole cause of the
    // failure: optional means it may be missing, not that it may have another type.
    const test_support::RejectedText cases[] = {
        { "no action", R"({"file":"a.tsx"})", "action" },
        { "line as text", R"({"file":"a","action":"external","line":"4"})", "line" },
        { "column with a fraction", R"({"file":"a","action":"external","col":0.5})", "col" },
        { "numeric traceId", R"({"file":"a","action":"external","traceId":9})", "traceId" },
    };
    for (const auto& rejected : cases)
        expectRejected<FileChangedEvent>(rejected);
}

TEST(EngineEvents, IndexUpdatedTraceIsOptional)
{
    // Null and absent both mean no trace for this field.
    EXPECT_FALSE(decodeJsonText<IndexUpdatedEvent>(R"({"file":"a.tsx","traceId":null})").traceId);
    EXPECT_EQ(decodeJsonText<IndexUpdatedEvent>(R"({"file":"a.tsx","traceId":"t"})").traceId, "t");
    // A trace id does not make up for the missing file.
    expectRejected<IndexUpdatedEvent>({ "no file", R"({"traceId":"t"})", "file" });
}

// Shared sample for the trace tests. The first stage leaves out duration and detail while the
// second has both, so one document covers both shapes. Times appear as whole numbers (1700) and as
// fractions (1710.25); the fractions used here are exact in binary, which lets the tests compare
// doubles with plain equality.
const Json kTrace = Json::parse(R"({
    "traceId": "move-1", "kind": "move", "file": "app/page.tsx", "completedAtMs": 1712.5, "extra": {},
    "stages": [
        { "name": "engine.http.move.received", "timestampMs": 1700 },
        { "name": "engine.ws.indexUpdated.broadcast", "timestampMs": 1710.25, "durationMs": 3.5, "detail": "1 file" }
    ]
})");

TEST(PerfTraceEvent, DecodesTheTimeline)
{
    const auto trace = decodeJson<PerfTraceEvent>(kTrace);
    // The members are filled by position: the file comes before the stages and the completion time
    // comes last, unlike the key order of the sample. Reordering the struct means reordering this
    // list.
    const PerfTraceEvent expected { "move-1", "move", "app/page.tsx",
        { { "engine.http.move.received", 1700, std::nullopt, std::nullopt },
            { "engine.ws.indexUpdated.broadcast", 1710.25, 3.5, "1 file" } },
        1712.5 };
    EXPECT_EQ(trace, expected);
    expectRoundTrips(trace);

    // An empty stage list is a valid trace, but the stages key itself is required, as the
    // rejection table below shows.
    const auto empty = decodeJsonText<PerfTraceEvent>(R"({"traceId":"t","kind":"k","stages":[]})");
    EXPECT_TRUE(empty.stages.empty());
    EXPECT_FALSE(empty.file || empty.completedAtMs);
}

TEST(PerfTraceEvent, RejectsTheWholeTraceForOneBadValue)
{
    // Each row holds a label, a JSON pointer to the place to change, the replacement and the
    // expected error path. std::nullopt removes the key, whereas nullptr puts a JSON null there.
    // The two notations differ: the pointer /stages/1/name corresponds to the path stages[1].name.
    const test_support::RejectedChange changes[] = {
        { "no stages", "/stages", std::nullopt, "stages" },
        { "null stages", "/stages", nullptr, "stages" },
        { "no traceId", "/traceId", std::nullopt, "traceId" },
        { "numeric kind", "/kind", 1, "kind" },
        { "stage without a name", "/stages/1/name", std::nullopt, "stages[1].name" },
        { "timestamp as text", "/stages/0/timestampMs", "1700", "stages[0].timestampMs" },
        { "timestamp as a Boolean", "/stages/0/timestampMs", true, "stages[0].timestampMs" },
        { "duration as text", "/stages/1/durationMs", "3.5", "stages[1].durationMs" },
        { "stage not an object", "/stages/0", "engine.http", "stages[0]" },
        { "completion as text", "/completedAtMs", "soon", "completedAtMs" },
    };
    // The sample is constant and every row starts from it, so changes do not add up and the rows
    // can stand in any order.
    for (const auto& change : changes)
        expectRejected<PerfTraceEvent>(kTrace, change);
}

TEST(PerfTraceEvent, StageOrderMatters)
{
    const auto trace = decodeJson<PerfTraceEvent>(kTrace);
    auto reversed = trace;
    // Both stages keep their content and just trade places, so the inequality can come from
    // nothing but their order.
    std::swap(reversed.stages[0], reversed.stages[1]);
    EXPECT_NE(trace, reversed);
    auto withoutDetail = trace;
    // The second stage is the one that has a detail. Resetting it on the first stage would change
    // nothing, and the copy would still compare equal.
    withoutDetail.stages[1].detail.reset();
    EXPECT_NE(trace, withoutDetail);
}

} // namespace
} // namespace plivar
