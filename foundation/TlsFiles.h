#pragma once
// Where the FTP client and the mailer find their TLS files: further trusted
// roots ("tarnwickroot.pem") and an optional client certificate with its key
// ("tarnwick.crt", "tarnwick.key"), each taken from the user's settings
// folder, else from beside the program. Nothing of the kind ships with the
// program: without the files the system's roots alone are trusted and no
// client certificate is shown.

#include <QString>

struct TTlsFiles {
  QString RootCertFile;  // full paths, empty where there is none
  QString CertFile;      // both or none
  QString KeyFile;
  QString KeyPassword;   // of the key; a key with a password is not supported yet
};

TTlsFiles FindTlsFiles();
