#pragma once

// Elementary functions over arrays of doubles, in place, for the parts of the module
// processors that apply one function to a block of independent values. On x86-64
// with glibc they go through the C library's vector variants two values at a time
// (within a few units in the last place of the scalar functions: far below what a
// single-precision sample can hold); elsewhere through the scalar functions.
// Allocate nothing; safe on any thread.

void sineOf(double* values, int count);
void tangentOf(double* values, int count);
void hyperbolicTangentOf(double* values, int count);
// 2^x.
void twoToThe(double* values, int count);
// 10^x.
void tenToThe(double* values, int count);
