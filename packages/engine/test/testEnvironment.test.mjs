// Which runs must have everything the tests need: the same reading of CI and
// PLIVAR_TESTS_REQUIRE_ENVIRONMENT as the C++ tests' (TestEnvironmentTests.cpp).
import { test } from "node:test";
import * as assert from "node:assert/strict";
import { environmentRequired } from "./helpers.mjs";

test("CI or PLIVAR_TESTS_REQUIRE_ENVIRONMENT with any value but empty, 0 or false requires the environment", () => {
  const cases = [
    [{}, false],
    [{ CI: "" }, false],
    [{ CI: "0" }, false],
    [{ CI: "false" }, false],
    [{ CI: "FALSE" }, false],
    [{ CI: "true" }, true],
    [{ CI: "1" }, true],
    [{ CI: "yes" }, true],
    [{ PLIVAR_TESTS_REQUIRE_ENVIRONMENT: "1" }, true],
    [{ PLIVAR_TESTS_REQUIRE_ENVIRONMENT: "true" }, true],
    [{ PLIVAR_TESTS_REQUIRE_ENVIRONMENT: "0" }, false],
    [{ PLIVAR_TESTS_REQUIRE_ENVIRONMENT: "false" }, false],
    [{ PLIVAR_TESTS_REQUIRE_ENVIRONMENT: "" }, false],
    [{ CI: "0", PLIVAR_TESTS_REQUIRE_ENVIRONMENT: "1" }, true],
    [{ CI: "1", PLIVAR_TESTS_REQUIRE_ENVIRONMENT: "0" }, true],
  ];
  for (const [env, required] of cases) assert.equal(environmentRequired(env), required, JSON.stringify(env));
});
