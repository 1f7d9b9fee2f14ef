/** @file
  An importing application: DllImportRunImage resolves libcDLL's C names at entry, runs the
  application's own code, which uses a few of them as any C code would, and releases them as
  the application returns. Each step prints "ok ..." or "FAIL ...", and the last line counts
  them.
**/
#include <DllImport.h>
#include <arpa/inet.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL  *mConOut;
static UINTN                            mPassed;
static UINTN                            mFailed;

// ConOut takes UCS-2 text: ASCII is widened a piece at a time, '\n' becomes CR LF.
static VOID
Print (
  const CHAR8  *Text
  )
{
  CHAR16  Buffer[64];
  UINTN   Length = 0;

  for ( ; *Text != '\0'; Text++) {
    if (*Text == '\n') {
      Buffer[Length++] = u'\r';
    }

    Buffer[Length++] = (CHAR16)(UINT8)*Text;
    if (Length >= 62) {
      Buffer[Length] = 0;
      mConOut->OutputString (mConOut, Buffer);
      Length = 0;
    }
  }

  Buffer[Length] = 0;
  mConOut->OutputString (mConOut, Buffer);
}

static VOID
PrintNumber (
  UINT64  Value,
  UINTN   Width = 1
  )
{
  CHAR8  Digits[21];
  UINTN  At = sizeof (Digits) - 1;

  Digits[At] = '\0';
  do {
    Digits[--At] = (CHAR8)('0' + Value % 10);
    Value       /= 10;
  } while (Value != 0 || sizeof (Digits) - 1 - At < Width);

  Print (Digits + At);
}

static BOOLEAN
Check (
  const CHAR8  *What,
  BOOLEAN      Holds
  )
{
  Print (Holds ? "ok " : "FAIL ");
  Print (What);
  Print ("\n");
  (Holds ? mPassed : mFailed)++;
  return Holds;
}

// qsort calls its comparator back in the UEFI calling convention: EFIAPI.
static int EFIAPI
CompareNames (
  const void  *Left,
  const void  *Right
  )
{
  return strcmp (*(const char *const *)Left, *(const char *const *)Right);
}

static VOID
ShowToday (
  VOID
  )
{
  time_t     Now   = time (NULL);
  struct tm  *Today = gmtime (&Now);

  if (!Check ("gmtime (time ())", Today != NULL)) {
    return;
  }

  Print ("  the firmware clock says ");
  PrintNumber (Today->tm_year + 1900);
  Print ("-");
  PrintNumber (Today->tm_mon + 1, 2);
  Print ("-");
  PrintNumber (Today->tm_mday, 2);
  Print (" ");
  PrintNumber (Today->tm_hour, 2);
  Print (":");
  PrintNumber (Today->tm_min, 2);
  Print (" UTC\n");
  Check ("the clock is past 2024", Today->tm_year + 1900 >= 2024);
  free (Today);     // every gmtime record is a heap block of its own
}

static VOID
UseRoutines (
  VOID
  )
{
  const char  *Names[] = { "Shell", "Bds", "DxeCore", "Variable" };
  UINT8       Address[16];
  char        *Copy;

  qsort (Names, 4, sizeof (Names[0]), CompareNames);
  Check (
    "qsort with a strcmp comparator",
    strcmp (Names[0], "Bds") == 0 && strcmp (Names[1], "DxeCore") == 0 && strcmp (Names[2], "Shell") == 0 && strcmp (Names[3], "Variable") == 0
    );

  Check ("inet_pton (AF_INET6, \"fe80::1\")", inet_pton (AF_INET6, "fe80::1", Address) == 1 && Address[0] == 0xFE && Address[1] == 0x80 && Address[15] == 1);

  Copy = (char *)malloc (8);
  if (Check ("malloc (8)", Copy != NULL)) {
    memset (Copy, 'x', 7);
    Copy[7] = '\0';
    Copy    = (char *)realloc (Copy, 4096);
    Check ("realloc keeps the text", Copy != NULL && strcmp (Copy, "xxxxxxx") == 0);
    free (Copy);
  }

  // stat is a stub: it fails and sets the one errno cell every importer shares.
  errno = 0;
  Check ("stat fails with errno EINVAL", stat ("\\EFI", NULL) == -1 && errno == EINVAL);
}

// Numbers as text and back, floating point included: the firmware's FPU state as image code
// finds it.
static VOID
UseConversions (
  VOID
  )
{
  char    Text[64];
  char    *End  = NULL;
  double  Value = 0;

  Check ("snprintf (\"%1.15g\", 1.82) is \"1.82\"", snprintf (Text, sizeof (Text), "%1.15g", 1.82) == 4 && strcmp (Text, "1.82") == 0);
  snprintf (Text, sizeof (Text), "%.17g %a %.2f", 0.1, -0.75, 2.675);
  Check ("%.17g %a %.2f print exact digits", strcmp (Text, "0.10000000000000001 -0x1.8p-1 2.67") == 0);
  Check ("strtod (\"1.82\") and its end", strtod ("1.82;", &End) == 1.82 && *End == ';');
  Check ("strtod rounds a long text correctly", strtod ("2.2250738585072011e-308", NULL) == 2.2250738585072009e-308);
  Check ("sscanf (\"1.82\", \"%lg\")", sscanf ("1.82", "%lg", &Value) == 1 && Value == 1.82);
  Check ("strtol (\" -0x1F!\", &End, 0) and its end", strtol (" -0x1F!", &End, 0) == -31 && *End == '!');
}

// The application's own work, which DllImportRunImage calls once every name is resolved.
static EFI_STATUS EFIAPI
ExampleMain (
  VOID  *ImageHandle,
  VOID  *SystemTable
  )
{
  ShowToday ();
  UseRoutines ();
  UseConversions ();
  return EFI_SUCCESS;
}

extern "C" EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;

  mConOut = SystemTable->ConOut;
  Print ("\n== CMakeImporter ==\n");

  // Resolves libcDLL's names, runs ExampleMain, and releases the names as the image returns.
  Status = DllImportRunImage (ImageHandle, SystemTable, ExampleMain);
  if (!Check ("DllImportRunImage", Status == EFI_SUCCESS) && (mPassed == 0)) {
    Print ("  libcDLL is not loaded: \"load DllLink.efi\" and \"load libcDLL.efi\" first\n");
  }

  PrintNumber (mPassed);
  Print (" passed, ");
  PrintNumber (mFailed);
  Print (" failed\n");
  return Status;
}
