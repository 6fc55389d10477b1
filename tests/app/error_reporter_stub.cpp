// Stands in for ErrorReporter.exe: writes the arguments it received, one per line, to
// reporter_record.txt in its current folder.
#include <cstdio>

int main(int argc, char** argv) {
  FILE* record = fopen("reporter_record.txt.tmp", "wb");
  if (!record) return 1;
  for (int i = 1; i < argc; ++i) fprintf(record, "%s\n", argv[i]);
  fclose(record);
  // Renamed when complete, so the test never reads half a record.
  return rename("reporter_record.txt.tmp", "reporter_record.txt") == 0 ? 0 : 1;
}
