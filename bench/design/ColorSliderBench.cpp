// Times one step of an OKLCH slider as the background editor takes it: the
// new components become the candidate class (`bg-[oklch(…)]`) and the four
// channel tracks are drawn again, offscreen at the editor's size. Prints the
// median and 95th percentile over the steps of a drag across the hue track.
//
//   build/bench/color-slider-bench [steps]

#include "Plivar/Services/Inspector/ColorsSectionModel.hpp"
#include "Plivar/Views/Inspector/OKLCHEditorControls.hpp"

#include <cairomm/surface.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace plivar;
namespace M = OKLCHEditorControlsModel;

// Never presented: the bench drives the model directly.
class NoColorPanel final : public ColorPanel {
public:
    bool isShown() const override { return false; }

private:
    void showColor(const RGBA&) override { }
    void hideWindow() override { }
};

InspectorSectionContext literalBackground()
{
    InspectorSectionContext context;
    context.oid = "bench";
    context.classes.raw = { "bg-[oklch(0.7_0.15_150)]", "p-4" };
    auto& background = context.classes.colors.backgroundInfo;
    background.kind = BackgroundKind::arbitrarySolid;
    background.fullClass = "bg-[oklch(0.7_0.15_150)]";
    background.value = "[oklch(0.7_0.15_150)]";
    background.editable = true;
    context.classes.colors.background = background.value;
    SelectedElementInfo element;
    element.oid = "bench";
    context.element = element;
    return context;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

} // namespace

int main(int argc, char** argv)
{
    const int steps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;
    NoColorPanel panel;
    InspectorColorPanelController controller(panel);
    ColorsSectionModel model(controller);
    model.update(literalBackground());
    model.openBackgroundEditor();

    // A slider as wide as a card of the 352-px editor's grid.
    constexpr int kTrackWidth = 140;
    auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, kTrackWidth, OKLCHSlider::kHeight);
    auto cr = Cairo::Context::create(surface);

    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(steps));
    std::size_t classLength = 0;
    for (int step = 0; step < steps; ++step) {
        const auto started = std::chrono::steady_clock::now();
        auto components = *model.solidEditor().components;
        const auto& hue = M::cards(components, {})[3];
        components = M::withDrag(components, hue, kTrackWidth * step / static_cast<double>(steps), kTrackWidth);
        model.updateBackgroundOKLCHComponents(components);
        classLength += model.solidEditor().draftClass.value_or("").size();
        const auto shown = *model.solidEditor().components;
        for (const auto& card : M::cards(shown, {})) {
            drawOKLCHTrack(cr, kTrackWidth, OKLCHSlider::kHeight, M::trackStops(card.channel, shown),
                card.channel == M::Channel::alpha, M::knobCenterX(card, kTrackWidth));
        }
        surface->flush();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
    }
    std::printf("OKLCH slider step (components -> class -> 4 tracks at %d x %d px), %d steps:\n", kTrackWidth,
        OKLCHSlider::kHeight, steps);
    std::printf("  p50 %.1f us   p95 %.1f us   (%zu class characters written)\n", percentile(micros, 0.5),
        percentile(micros, 0.95), classLength);
    return 0;
}
