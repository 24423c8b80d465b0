// Writes the sample project with the editor's own writers, so that its files
// always match the current formats.
#include <cstdio>

#include "SampleProject.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <project folder> <button.png>\n", argc > 0 ? argv[0] : "make_sample");
        return 2;
    }
    return PL::MakeSampleProject(argv[1], argv[2]) ? 0 : 1;
}
