// orvik: the stand-in host. It will run job files of procedure statements, load the
// costproc procedure module and serve it.
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s JOBFILE\n", argv[0]);
        return 2;
    }
    std::fprintf(stderr, "orvik: the job runner is not built yet\n");
    return 2;
}
