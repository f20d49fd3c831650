#pragma once
// The class list the property sections edit, and the way back to the
// element's own list.
//
// A field shows the class in effect on the canvas, which may count only
// through its variants ("sm:text-4xl" at 800 px). The sections rebuild a
// field's class from its value ("text-" + "4xl") and know nothing of
// variants, so they are handed `sectionClassTokens`: the element's tokens
// with every class in effect through variants written without them. Their
// new list is turned back by `classNameFromSectionTokens`: a token they took
// out that stood for a variant class takes that class out, and what they put
// in its place gets the same variants (`sm:text-blue-700` becomes
// `sm:text-rose-500`); the base class and the other variants stay. Where no
// class set the property, the new class goes in without variants.
//
// All functions are pure.

#include "Plivar/Models/ParsedTailwindClasses.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace plivar {

// `classes.raw` with each class of `classes.inEffectVariants` replaced by its
// utility, unless that utility is written in the list without variants too
// (then the two could not be told apart and the variant class stays as it is).
std::vector<std::string> sectionClassTokens(const ParsedTailwindClasses& classes);

// The element's class string after a section turned `sectionClassTokens(classes)`
// into `sectionTokens`: the change between the two, with the variants put
// back, applied to `classes.raw`. Added tokens take the variants of the
// variant classes removed with them when those all share one; otherwise they
// go in as written.
std::string classNameFromSectionTokens(const ParsedTailwindClasses& classes,
    const std::vector<std::string>& sectionTokens);

// What a section says about the variant classes its fields show, for the
// fields under `sectionKey` ("typography", "colors", …): "Shown from
// sm:text-4xl, dark:text-gray-100", naming each class as written, in `raw`
// order; empty when every field it shows is set without variants.
std::string variantSourcesNote(const ParsedTailwindClasses& classes, std::string_view sectionKey);

} // namespace plivar
