#pragma once
// The text catalog as the program carries it: the same file the page imports. The native half
// reads only its font list; the page uses all of it.
#include <string>
#include <string_view>
#include <vector>

namespace text_product {

// The exact JSON text of the catalog.
std::string_view catalog_text();

// The `value` of every library font, in catalog order (ascending byte order). Each names the
// entry VALUE + ".ttf" of the character font pack. Empty when the carried catalog cannot be read.
std::vector<std::string> library_fonts();

bool is_library_font(std::string_view name);

}  // namespace text_product
