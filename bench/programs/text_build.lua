-- t = t .. tostring(i) for i = 1 ... N, then the length of t, like the Wexel program.
t = ""
i = 1
n = @N@
while i <= n do
  t = t .. string.format("%d", i)
  i = i + 1
end
io.write(string.format("%d", #t))
