fs0:
load DllLink.efi
load libcDLL.efi
Demo.efi
reset -s
