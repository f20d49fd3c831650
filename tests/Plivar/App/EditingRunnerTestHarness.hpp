#pragma once
// The profiling runner on the root object over the fake engine and the manual
// clock, for headless tests of the editing scenarios' steps.

#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "AppStateTestHarness.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/ScopedConnection.hpp"

#include <glib/gstdio.h>

namespace plivar::app_state_test {

// A runner on the root object with a rendered page holding a section and its
// paragraph, as the run leaves it once the preview is ready.
class EditingRunnerTest : public AppStateEditingTest {
protected:
    using Runner = Phase3ProfilingAutomationRunner;
    using Direction = Runner::HistoryDirection;

    EditingRunnerTest()
    {
        g_mkdir_with_parents(project.filePath("src").c_str(), 0755);
        writeFileAtomically(project.filePath("src/a.tsx"), "a");
        writeFileAtomically(project.filePath("src/b.tsx"), "b");
        config.projectPath = project.path();
        engine->classEditTargetReplies.answer(ClassEditTarget { .editable = true });
        engine->applyEditReplies.answer(EditResult { .ok = true });
    }

    void TearDown() override
    {
        runner_.reset();
        AppStateEditingTest::TearDown();
    }

    Runner& runner()
    {
        if (!runner_) {
            enterLoadingPreview();
            sendEngineReady();
            renderFirstPage();
            app().handleBridgeMessage(pageTree());
            runPendingEvents();
            runner_.emplace(app().automatedApplication(), config, Runner::Options { .printLine = [](const std::string&) {} });
            run(runner_->waitForPreviewReady());
        }
        return *runner_;
    }

    template <class T>
    T run(Task<T> task)
    {
        return runUntilComplete(std::move(task), clock);
    }

    std::string failureOf(Task<void> task)
    {
        try {
            run(std::move(task));
        } catch (const std::exception& error) {
            return error.what();
        }
        return "(no failure)";
    }

    // Committed checkpoints with no snapshots: undo and redo only move the
    // cursor, which is all the history walk looks at.
    void commitEntries(int count)
    {
        for (int index = 0; index < count; ++index)
            app().editingStore().sessionHistory().appendCommitted(
                EditAction::ClassEdit { "p1", "a", "b" + std::to_string(index) }, "Edit", std::nullopt, {}, {});
    }

    std::size_t cursor() { return app().editingStore().sessionHistory().cursor(); }

    static DomTreeNode paragraph() { return pageTree().tree->front().children.front(); }

    TempDirectory project;
    LaunchAutomationConfig config;
    std::optional<Runner> runner_;
};

} // namespace plivar::app_state_test
