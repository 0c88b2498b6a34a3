// A working directory shared by all processes of a multi-process test.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/mpiutil.h"
#include "io/fio.h"

namespace testutil {

// The root makes a fresh temporary directory and tells the others its name;
// every process works in it for the lifetime of the object.  At the end the
// units are flushed, every process goes back to its old working directory
// and the root removes the directory.
class SharedDir {
 public:
  SharedDir() {
    old_ = std::filesystem::current_path().string();
    std::string path;
    if (mpiu::rank() == 0) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "tarku-mpi-XXXXXX").string();
      std::vector<char> buf(tmpl.begin(), tmpl.end());
      buf.push_back('\0');
      if (!mkdtemp(buf.data())) std::abort();
      path = buf.data();
    }
    mpiu::bcast(path);
    path_ = path;
    std::filesystem::current_path(path_);
  }
  ~SharedDir() {
    fio::flush_all();
    mpiu::barrier();
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    mpiu::barrier();
    if (mpiu::rank() == 0) std::filesystem::remove_all(path_, ec);
  }
  SharedDir(const SharedDir&) = delete;
  SharedDir& operator=(const SharedDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_, old_;
};

}  // namespace testutil
