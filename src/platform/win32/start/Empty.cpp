// Stands in for the compiler's objects that open and close the list of
// constructors and register unwind tables: this program has no unwind tables
// of its own, and the linker script opens and closes the list.
