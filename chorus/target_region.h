// A stretch of source whose functions are compiled for an instruction set
// beyond the target's baseline: OX_BEGIN_TARGET("avx2") ... OX_END_TARGET.
// Headers included before it keep their baseline code, so that no copy of a
// shared inline function made inside can stand in for the baseline one; a
// function inside runs only where the processor has the instruction set.
#pragma once

#define OX_PRAGMA(text) _Pragma(#text)

#if defined(__clang__)
#define OX_BEGIN_TARGET(features) \
  OX_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define OX_END_TARGET OX_PRAGMA(clang attribute pop)
#else
#define OX_BEGIN_TARGET(features) OX_PRAGMA(GCC push_options) OX_PRAGMA(GCC target(features))
#define OX_END_TARGET OX_PRAGMA(GCC pop_options)
#endif
