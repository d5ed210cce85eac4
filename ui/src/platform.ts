/** Tool file names as the user sees them on this system: "scrcpy.exe" on Windows, "scrcpy" elsewhere. */
export function toolFile(name: string, userAgent: string = navigator.userAgent): string {
  return /Windows/i.test(userAgent) ? `${name}.exe` : name;
}
