#pragma once
// The drawn preview of a design token's value, in two sizes: the row's
// 24 × 24 tile and the value editor's 72 × 56 tile (sizes from
// Services/DesignSystem/DesignTokenPreviews). By kind:
//
//   color       the colour in a rounded square (small only; without a
//               colour the tile with the palette symbol)
//   fontFamily  "Aa"; the large tile adds the family name under it
//   fontSize    "Ag" sized by the value's length
//   radius      a rounded square whose corner follows the value's length
//   spacing     three accent capsules whose gaps follow the value's length
//
// The tile is the secondary colour at 8 %; the area redraws only when what
// it shows changes. It takes no input: the row puts it inside its button.

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Theme/RGBA.hpp"

#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>

#include <optional>
#include <string>

namespace plivar {

class DesignTokenPreviewArea : public Gtk::Overlay {
public:
    enum class Size { small, large };

    struct Content {
        DesignTokenKind kind = DesignTokenKind::color;
        std::optional<double> lengthPoints;
        std::optional<RGBA> color;
        std::string familyName; // the large font tile's caption
        bool operator==(const Content&) const = default;
    };

    explicit DesignTokenPreviewArea(Size size);

    void show(Content content);
    const Content& content() const { return content_; }

private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);
    void drawText(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text, double pointSize, double centerX,
        double centerY, double alpha);

    Size size_;
    Content content_;
    Gtk::DrawingArea area_;
    Gtk::Image placeholder_;
};

} // namespace plivar
