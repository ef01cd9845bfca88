-- s = s + (i x i mod 7) for i = 1 ... N, with global variables and a while loop like the
-- Wexel program.
i = 1
s = 0
n = @N@
while i <= n do
  s = s + (i * i) % 7
  i = i + 1
end
io.write(string.format("%d", s))
