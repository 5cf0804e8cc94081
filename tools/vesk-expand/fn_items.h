// Finding function items in a syntax tree.
#pragma once

#include <functional>

#include "syntax/node.h"

namespace vesk::tools {

// Calls `visit` for every function item with a body at any depth below `root`: items of
// the file and of modules, methods of impl and trait bodies, items inside function bodies
// and other blocks. Macro arguments are unparsed tokens and are not entered. `visit` gets
// the child that holds the function, so it may replace it; it returns true to look for
// more functions inside this one.
void for_each_fn(syntax::Node& root, const std::function<bool(syntax::Child&)>& visit);

// The same walk for every impl block and trait definition with a body.
void for_each_block(syntax::Node& root, const std::function<bool(syntax::Child&)>& visit);

// Both: every function item with a body and every impl block and trait definition.
void for_each_fn_or_block(syntax::Node& root,
                          const std::function<bool(syntax::Child&)>& visit);

}  // namespace vesk::tools
