#pragma once
// A sidebar view drawn for real on the private X display over a real editing
// store whose engine is a fake (the editing store fixture): a dark window of
// the sidebar's width around the view, gone before the stores.

#include "../../Stores/EditingStoreFixture.hpp"
#include "../ViewTestSupport.hpp"

#include <memory>

namespace plivar::view_test {

class SidebarGuiTest : public editing_test::EditingStoreTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb";
        EditingStoreTest::SetUp();
    }

    void TearDown() override
    {
        gtkWindow.reset();
        runPendingEvents();
        EditingStoreTest::TearDown();
    }

    // Shows `view` (managed) alone in a window 300 pixels wide.
    void present(Gtk::Widget& view, int height)
    {
        gtkWindow = std::make_unique<Gtk::Window>();
        gtkWindow->set_default_size(300, height);
        gtkWindow->set_child(view);
        ASSERT_TRUE(presentAndSettle(*gtkWindow));
    }

    std::unique_ptr<Gtk::Window> gtkWindow;
};

} // namespace plivar::view_test
