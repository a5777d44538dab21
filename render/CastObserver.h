#pragma once

#include <cstdint>

// Told, after every frame RenderFrame casts, which cast made it (CastFrame's
// result: a Highway target bit, or kCastPlainly). Only a test build of the
// program sets it; the shipped program leaves it null.
using CastObserver = void (*)(std::int64_t cast);
extern CastObserver g_castObserver;
