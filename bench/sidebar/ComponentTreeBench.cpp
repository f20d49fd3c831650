// Times the Components tab's outline over a generated page the size of a
// large laboratory page: the rows without and with a search, and the update
// of the list model the view shows after the canvas sends a new tree (the
// outline's rows recomputed and spliced into the model). Prints the median
// of each.
//
//   build/bench/component-tree-bench [sections]

#include "../Median.hpp"
#include "Plivar/Engine/EngineClient.hpp"
#include "Plivar/Platform/SoupHttpTransport.hpp"
#include "Plivar/Platform/SoupWebSocketTaskFactory.hpp"
#include "Plivar/Services/Sidebar/ComponentTree.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Views/Sidebar/RowObject.hpp"

#include <giomm/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace plivar;
using bench::medianMilliseconds;

int nextId = 0;

DomTreeNode element(const std::string& tag, std::vector<DomTreeNode> children = {},
                    std::optional<std::string> component = std::nullopt)
{
    const auto id = std::to_string(++nextId);
    return DomTreeNode {.domId = "dom-" + id, .oid = "oid-" + id, .tag = tag, .component = std::move(component),
                        .file = "src/components/stress-laboratory.tsx", .line = nextId, .col = 1,
                        .children = std::move(children)};
}

// body > main > sections, each a heading and a grid of eight cards, each
// card a heading, a text, a list of five items and a button.
std::vector<DomTreeNode> generatedPage(int sections)
{
    std::vector<DomTreeNode> main;
    for (int section = 0; section < sections; ++section) {
        std::vector<DomTreeNode> cards;
        for (int card = 0; card < 8; ++card) {
            std::vector<DomTreeNode> items;
            for (int item = 0; item < 5; ++item)
                items.push_back(element("li"));
            cards.push_back(element("article",
                                    {element("h3"), element("p"), element("ul", std::move(items)),
                                     element("button", {}, std::string("ActionButton"))},
                                    std::string("StressCard")));
        }
        main.push_back(element("section", {element("h2"), element("div", std::move(cards))}));
    }
    return {element("body", {element("main", std::move(main), std::string("LaboratoryShell"))})};
}

std::size_t countNodes(const std::vector<DomTreeNode>& nodes)
{
    std::size_t count = nodes.size();
    for (const auto& node : nodes)
        count += countNodes(node.children);
    return count;
}

void collectDomIds(const std::vector<DomTreeNode>& nodes, std::vector<std::string>& ids)
{
    for (const auto& node : nodes) {
        if (!node.children.empty())
            ids.push_back(node.domId);
        collectDomIds(node.children, ids);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Gio::init();
    const int sections = argc > 1 ? std::atoi(argv[1]) : 14;
    const auto page = generatedPage(sections);

    // Never connected: the outline asks the engine nothing.
    auto transport = std::make_shared<SoupHttpTransport>();
    EngineClient engine(transport, std::make_shared<SoupWebSocketTaskFactory>(*transport));
    SelectionStore selection(engine);
    TreeState treeState;
    treeState.updateDomTree(page);
    ComponentTree outline(ComponentsSidebarWiring {
        .treeState = treeState,
        .selectionStore = selection,
        .onSelectNode = [](const std::string&) {},
        .onMoveNode = [](const RuntimeNodeRef&, const RuntimeNodeRef&, const std::optional<RuntimeNodeRef>&) {},
        .onInsert = [](const std::string&, const RuntimeNodeRef&) {},
    });
    // Every row open, as after following selections all over the page.
    std::vector<std::string> parents;
    collectDomIds(page, parents);
    for (const auto& domId : parents)
        outline.toggleExpanded(domId);

    auto store = Gio::ListStore<RowObject<VisibleTreeRow>>::create();
    std::vector<VisibleTreeRow> shown;
    outline.changed.connect([&] { spliceRows(*store, shown, outline.rows()); });
    spliceRows(*store, shown, outline.rows());
    const auto openRows = outline.rows().size();

    std::size_t sink = 0;
    const double unfiltered = medianMilliseconds(15, [&] { sink += outline.visibleRows().size(); });
    outline.setSearchText("button");
    const auto matchingRows = outline.rows().size();
    const double filtered = medianMilliseconds(15, [&] { sink += outline.visibleRows().size(); });
    outline.setSearchText("");

    // A new tree as after an edit: one card's text changed its line.
    auto next = page;
    const double update = medianMilliseconds(15, [&] {
        auto& text = next[0].children[0].children[0].children[1].children[0].children[1];
        text.line = *text.line + 1;
        treeState.updateDomTree(next);
        sink += store->get_n_items();
    });

    std::printf("component outline, %zu elements (%zu rows open, %zu rows for \"button\"), median of 15 runs\n",
                countNodes(page), openRows, matchingRows);
    std::printf("  filter + flatten, no query     %8.2f ms\n", unfiltered);
    std::printf("  filter + flatten, \"button\"     %8.2f ms\n", filtered);
    std::printf("  new tree → list model updated  %8.2f ms\n", update);
    return sink == 0 ? 1 : 0;
}
