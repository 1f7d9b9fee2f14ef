/** @file
  calc's own checks run in UEFI: "ok NAME" or "FAIL NAME: DETAIL" on stdout for each, then
  "N passed, N failed" from an atexit handler as the image leaves through exit, with
  EXIT_SUCCESS when every check passed. Nothing here but the entry knows it is UEFI.
**/
#include <DllImport.h>

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include "calc/calc.h"

static int  mPassed;
static int  mFailed;

static void
Report (
  void        *Context,
  int         Passed,
  const char  *Name,
  const char  *Detail
  )
{
  (void)Context;
  if (Passed) {
    mPassed++;
    printf ("ok %s\n", Name);
  } else {
    mFailed++;
    printf ("FAIL %s: %s\n", Name, Detail);
  }
}

static void
Summary (
  void
  )
{
  printf ("%d passed, %d failed\n", mPassed, mFailed);
}

static unsigned long long DLL_IMPORT_API
Main (
  void  *ImageHandle,
  void  *SystemTable
  )
{
  (void)ImageHandle;
  (void)SystemTable;
  setlocale (LC_ALL, "");
  atexit (Summary);
  calc_self_test (Report, NULL);
  exit (mFailed == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
}

unsigned long long DLL_IMPORT_API
ImageEntry (
  void  *ImageHandle,
  void  *SystemTable
  )
{
  return DllImportRunImage (ImageHandle, SystemTable, Main);
}
