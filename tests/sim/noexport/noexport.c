/* A shared object that carries the library's file name but not its
   Duvalink_CreateObject export. */
int duvalink_noexport_marker(void)
{
    return 1;
}
