-- Sums a list of 1000 numbers N times, walking it with a moving index like the Wexel list.
xs = {}
for k = 1, 1000 do xs[k] = k end
s = 0
for _ = 1, @N@ do
  for k = 1, 1000 do s = s + xs[k] end
end
io.write(string.format("%d", s))
