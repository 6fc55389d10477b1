// How the configuration loader tests and makes the machine-bound client identifier.
// The machine's own implementation reads the hardware; tests pass their own.
#pragma once

class ClientIdentity {
 public:
  virtual ~ClientIdentity() = default;
  // True when text is a well-formed identifier that belongs to this machine.
  virtual bool CheckClientId(const char* text) const = 0;
  // Writes a new 16-character identifier into out; 1 on success, 0 when capacity is below 16.
  virtual int MakeClientId(char* out, int capacity) const = 0;
};
