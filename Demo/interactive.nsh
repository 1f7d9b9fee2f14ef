@echo -off
fs0:
echo " "
echo "The demo images are on FS0:. Try, in this order:"
echo "  load libcDLL.efi     the driver alone: its start fails, Not Found (no provider)"
echo "  load DllLink.efi     the DLL_LINK_PROTOCOL provider"
echo "  load libcDLL.efi     the driver: registers its 41 exports"
echo "  drivers              the loaded drivers"
echo "  Demo.efi             imports from libcDLL, calls it, unloads it"
echo "  reset -s             power off (or Ctrl-A X to quit QEMU)"
