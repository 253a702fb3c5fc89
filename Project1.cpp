// The program entry: the application, its one form, the message loop.
#include "Unit1.h"

int main() {
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
