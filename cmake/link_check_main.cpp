// The program of a library's link check (qm_add_library): it does nothing;
// linking it with every object of the library is the check.
int main() { return 0; }
