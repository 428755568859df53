#pragma once

// One callable made of several lambdas, for std::visit over a variant.

namespace shell::support {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace shell::support
