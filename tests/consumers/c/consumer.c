/* A C host built against an installed CYNOR through pkg-config: reads the clock of node 1 of the
 * terminal at 127.0.0.1:PORT. */
#include <cynor.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: consumer PORT\n");
        return 2;
    }
    if (strcmp(CYNORVersion(), CYNOR_VERSION_STRING) != 0) {
        fprintf(stderr, "library %s, header %s\n", CYNORVersion(), CYNOR_VERSION_STRING);
        return 1;
    }
    int handle = 0;
    int rc = CYNOROpenChannel(&handle, "127.0.0.1", atoi(argv[1]));
    if (rc != CYNOR_OK) {
        fprintf(stderr, "open: %d %s\n", rc, CYNORResultText(rc));
        return 1;
    }
    char date[11] = {0};
    char time[7] = {0};
    rc = qelGetDateTime(handle, 1, date, time, 1000);
    qelCloseChannel(handle);
    if (rc != CYNOR_OK) {
        fprintf(stderr, "clock: %d %s\n", rc, CYNORResultText(rc));
        return 1;
    }
    printf("c consumer: %s %s\n", date, time);
    return 0;
}
