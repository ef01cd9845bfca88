-- A counted loop of N passes adding 1 to a global.
s = 0
for _ = 1, @N@ do
  s = s + 1
end
io.write(string.format("%d", s))
